// The shared library's own unit: everything else comes from the SDK's archives,
// linked whole, and the version script keeps only the KxBLN_Sdk_ functions visible.
#include "kxBaylineSdk.h"
