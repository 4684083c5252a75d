#include "dbf/MyDBFLite.h"
