#include "component/TQuadrix.h"
