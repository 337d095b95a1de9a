#pragma once
// CompletedAction: the last completed operation the assistant can wait for. The windows
// that complete such an operation write it; the assistant's step conditions compare it.
// User-interface thread only.

#include <QString>

namespace telvaris {

QString CompletedAction();
void setCompletedAction(const QString& action);

// The texts the windows write, compared exactly.
inline constexpr char ClickedNewAlbumAction[] = "Clicked New Album Button";
inline constexpr char NewServiceAlbumAction[] = "New album created";
inline constexpr char ImagesSentByEmailAction[] = "Images sent by e-mail";

} // namespace telvaris
