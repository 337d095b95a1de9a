#pragma once
// Closes the catalogue's tables, which writes them, so that their files can be copied,
// and opens again exactly those that were open. User-interface thread.

#include "table/Status.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace telvaris {

class Catalogue;

// Tables that other windows own (the e-mail window's photos to send), closed and opened
// again with the catalogue's.
struct OtherTables {
    std::function<Status()> close;
    std::function<Status()> reopen;
};

class ClosedTables {
public:
    enum class Scope {
        PhotosAndPlacements,
        // Every table whose file lies in the data folder: a file replaced under an open
        // table would be overwritten by the table's next save.
        AllTables,
    };

    ClosedTables(Catalogue& catalogue, Scope scope, std::vector<OtherTables> others = {});
    // Opens again what close() closed, when reopen() was not called.
    ~ClosedTables();
    ClosedTables(const ClosedTables&) = delete;
    ClosedTables& operator=(const ClosedTables&) = delete;

    // Writes and closes the open tables of the scope. On failure the tables that did not
    // close stay open with their changes and the error says why.
    Status close();
    // Opens the closed tables again, in the order they were closed, and puts the placements
    // back on the row that was current, when it is still there.
    Status reopen();

private:
    Catalogue& m_catalogue;
    Scope m_scope;
    std::vector<OtherTables> m_others;
    bool m_reopenMain = false;
    std::optional<qint64> m_currentPlacement;
    bool m_reopenPhotosSent = false;
    bool m_reopenPeople = false;
    std::vector<size_t> m_reopenOthers;
    bool m_pending = false;
};

} // namespace telvaris
