(function () {
  "use strict";

  var appUrl = document.querySelector('meta[name="tavrel-app-url"]').content;
  var line = document.getElementById("line");
  var off = document.getElementById("off");

  // Asks the hosted app whether it answers. Any answer, an error status included, hands over to it; only a
  // failed or timed-out request shows the offline panel. Replacing the location keeps the boot page out of
  // the window's history.
  function attempt() {
    line.hidden = false;
    off.hidden = true;

    var controller = new AbortController();
    var timer = setTimeout(function () {
      controller.abort();
    }, 6000);

    fetch(appUrl, { method: "HEAD", mode: "no-cors", cache: "no-store", signal: controller.signal }).then(
      function () {
        clearTimeout(timer);
        location.replace(appUrl);
      },
      function () {
        clearTimeout(timer);
        line.hidden = true;
        off.hidden = false;
      }
    );
  }

  document.getElementById("retry").addEventListener("click", attempt);
  attempt();
})();
