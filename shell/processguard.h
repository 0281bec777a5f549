#pragma once

// Keeps the memory of this process, which holds the password, out of core dumps and away from
// other processes of the same user that would read it. Returns false where the platform offers
// no such switch or refused it. Implemented once per platform.
bool forbidCoreDumps();
