#include "tables/MyTablesLite.h"
