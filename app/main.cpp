#include "app/Run.h"

int main()
{
    tavrel::run();
}
