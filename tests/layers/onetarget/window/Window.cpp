// A window that reaches the engine by where its header lies.
#include "../engine/Engine.h"

int windowEngineSize()
{
    return Engine{}.size;
}
