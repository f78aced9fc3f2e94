#pragma once

namespace tavrel {
class Application;
}

namespace tavrel::gtk {

// Serves the program's own URL scheme from the application's asset store to every web view of the default
// web context. Each request is answered on the task pool and finished back on the main thread.
void registerAppScheme(Application& application);

} // namespace tavrel::gtk
