// SDL's audio subsystem, shared by every sound sink and source of the
// process: the first user starts it, the last one stops it. Internal to media.
// Thread-safety: both calls from any thread.
#pragma once

namespace media {

bool JoinSdlAudio();
void LeaveSdlAudio();

}  // namespace media
