// The shared library's entry unit. The exported C interface is added beside it.
#include "session/session_manager.h"
