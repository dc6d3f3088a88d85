// Error boxes with the library's caption.
#ifndef SONX_MESSAGE_H
#define SONX_MESSAGE_H

namespace sonx {

inline constexpr const char *kCaption = "SONX";

// Shows an error box and waits until it is closed. With no display, or when
// SONX_NO_MESSAGE_BOX is set to anything but "0", the text goes to standard
// error as "SONX: text" instead.
void ShowError(const char *text);

using MessageSink = void (*)(const char *caption, const char *text);
// Sends messages somewhere else (null restores the default); returns the
// previous sink.
MessageSink SetMessageSink(MessageSink sink);

} // namespace sonx

#endif
