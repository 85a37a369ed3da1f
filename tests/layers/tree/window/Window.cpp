// A window that goes past the store to its engine.
#include "store/Store.h"
#include "store/StoreRepository.h"
#include <engine/Engine.h>
