// Thread counts for the work spread over cores.
#include "common/core/workers.h"

int worker_default_count()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : (n > (unsigned)kWorkerMax ? kWorkerMax : (int)n);
}

int worker_count(int asked)
{
    if (asked <= 0)
        return worker_default_count();
    return asked > kWorkerMax ? kWorkerMax : asked;
}
