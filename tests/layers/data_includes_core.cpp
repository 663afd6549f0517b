// Must build: the control, so that the probes above fail for the right reason.
#include <Quadrix/core/Variant.h>
#include <Quadrix/data/DataSet.h>

int probeDataSetSize() { return static_cast<int>(sizeof(TDataSet)); }
