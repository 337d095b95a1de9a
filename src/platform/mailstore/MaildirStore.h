#pragma once
// A Maildir folder (Evolution, local delivery): the files of its "new" and "cur" folders,
// oldest delivery first. Files are only opened for reading, never renamed, so no message
// changes its flags. The identifier is the file's unique name, the part before ":".
// One thread.

#include "MailStore.h"

#include <vector>

namespace telvaris {

class MaildirStore : public MailStore {
public:
    explicit MaildirStore(const QString& folder) : m_folder(folder) {}

    Status open() override;
    Status startWalk(const QString& resumeId) override;
    WalkStep next() override;
    Result<StoredMessage> fetch(const QString& messageId) override;

    static QString uniqueName(const QString& fileName);

private:
    struct Entry {
        QString unique;
        QString path;
    };
    std::vector<Entry> list() const;
    std::optional<StoredMessage> messageOf(const Entry& entry) const;

    QString m_folder;
    std::vector<Entry> m_walk;
    size_t m_next = 0;
};

} // namespace telvaris
