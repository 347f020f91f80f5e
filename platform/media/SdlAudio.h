// SDL's audio subsystem, shared by every sound sink and source of the
// process: the first user starts it, the last one stops it. Internal to media.
// Thread-safety: both calls from any thread.
#pragma once

namespace media {

// Joining starts the real drivers, or a silent one when no sound device is
// found (said once on stderr); the silent one then stays for the process.
bool JoinSdlAudio();
void LeaveSdlAudio();
// After a real device failed to open: swaps in the silent driver for every
// user (said once); false when it is already in use or was chosen by hand.
bool FallBackToSilentAudio();

}  // namespace media
