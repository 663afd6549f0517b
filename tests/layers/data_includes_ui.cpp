// Must not build: the data layer sees nothing of the ui layer above it.
#include <Quadrix/ui/DrawGrid.h>
