// A reader of our output that goes away (`| head -n 3`, a killed `| tee`) is no reason to end
// a program: its writes then fail with EPIPE, the output is dropped, and the program goes on
// to its own end. Once per stream, the loss is told on the other standard stream.
#pragma once

namespace tnrx::platform {

// Called first in every main. SIGPIPE gets a handler that does nothing rather than SIG_IGN:
// exec and posix_spawn give a caught signal its default action back, so the programs we start
// keep the usual behaviour, while an ignored one would stay ignored in them. Also tells a gone
// reader at a normal exit (std::exit, a return from main), as flush_and_tell_gone_readers.
void survive_gone_readers();

// When a write to stdout (stderr) failed because its pipe has no reader any more, says so
// once on stderr (stdout), if that one still reaches someone. It writes nothing to the
// streams until then, so a loop may call it on every pass: a reader that is alive but not
// reading (a paused pager) cannot hold the loop up. Any thread; cheap while nothing failed.
void tell_gone_readers();

// The same once both streams are flushed: at the end, when what is still buffered is the
// last of the output.
void flush_and_tell_gone_readers();

}  // namespace tnrx::platform
