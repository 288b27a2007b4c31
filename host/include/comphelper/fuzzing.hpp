// The fuzzing-mode switch. In fuzzing mode configuration reads give defaults and the
// component never contacts a server. Off unless a program or test turns it on.
#pragma once

namespace comphelper
{
bool IsFuzzing();
void setFuzzing(bool on);
} // namespace comphelper
