#include "app/Run.h"

#include "app/ProgramStart.h"
#include "shell/gtk/GtkShellBackend.h"
#include "update/StartupUpdateCheck.h"

namespace tavrel {

void run()
{
    startProgram(createGtkShellBackend(), runStartupUpdateCheck);
}

} // namespace tavrel
