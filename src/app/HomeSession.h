#pragma once
// What the program and the command line do first: choose the home folder, read the
// dictionary and the language, take the home folder's lock and create the fixed folders.
// Owned by the main thread.

#include "HomeFolder.h"
#include "InstanceLock.h"

#include <QString>
#include <memory>

namespace telvaris {

class HomeSession {
public:
    enum class Failure {
        None,
        HomeUnusable,
        HeldByProgram,     // the desktop program runs on this home folder
        HeldByAnotherCopy, // a command-line run or another process holds it
    };

    // Chooses the home folder (`homeArgument` is the --home value, empty when not given)
    // and reads the dictionary and the language the user chose there.
    static HomeFolder chooseHomeAndLanguage(const QString& homeArgument);

    // Takes the home folder's lock and creates its folders. On failure returns null with
    // `failure` set and `message` ready for the user.
    static std::unique_ptr<HomeSession> open(const HomeFolder& home, Failure* failure, QString* message);

    const HomeFolder& home() const { return m_home; }

    // Writes the dictionary back into the home folder when entries were added.
    void saveDictionary();

private:
    explicit HomeSession(const HomeFolder& home);

    HomeFolder m_home;
    InstanceLock m_lock;
};

} // namespace telvaris
