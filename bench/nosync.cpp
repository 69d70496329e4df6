// A preload for durability_cost: fsync, fdatasync and syncfs that return at once,
// to time a run as it would be without forcing anything to the disk.
#include <unistd.h>

extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }
extern "C" int syncfs(int) { return 0; }
