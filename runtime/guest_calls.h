// Control transfers of translated code: calls, indirect calls, branch tables, traps,
// hook trampolines, and the tables a translation defines.
#pragma once
