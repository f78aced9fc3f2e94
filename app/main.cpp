#include "app/Run.h"

#include "platform/Process.h"

int main(int argc, char** argv)
{
    // First of all, before an update can replace the folder the program runs from.
    tavrel::platform::recordInvocation(argc, argv);
    tavrel::run(argc, argv);
}
