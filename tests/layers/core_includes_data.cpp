// Must not build: core sees nothing of the data layer above it.
#include <Quadrix/data/DataSet.h>
