#pragma once
// The process priority class: 0 normal, 1 high, 2 real time; any other value leaves it.
// Raising needs privileges most users lack; a refused change is ignored.
namespace sw {

void SetProcessPriority(int boost);

}  // namespace sw
