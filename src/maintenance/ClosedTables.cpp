#include "ClosedTables.h"

#include "Catalogue.h"

namespace telvaris {

namespace {
void keepFirstFailure(Status& first, const Status& status)
{
    if (first && !status)
        first = status;
}
} // namespace

ClosedTables::ClosedTables(Catalogue& catalogue, Scope scope, std::vector<OtherTables> others)
    : m_catalogue(catalogue), m_scope(scope), m_others(std::move(others))
{
}

ClosedTables::~ClosedTables()
{
    if (m_pending)
        (void)reopen();
}

Status ClosedTables::close()
{
    m_pending = true;
    // One save across the changed tables, so that the closes below write nothing and a
    // failure leaves every file as it was.
    if (Status saved = m_catalogue.SaveChangedTables(); !saved)
        return saved;
    Status first;
    // Reopening the photos also reopens the placements, and the other way round.
    m_reopenMain = m_catalogue.photos().isOpen() || m_catalogue.placements().isOpen();
    // Every action of the window works on the current row: a reopened table would start
    // on its first row while the window still shows the one the user chose.
    m_currentPlacement = m_catalogue.placements().currentKey();
    keepFirstFailure(first, m_catalogue.photos().close());
    keepFirstFailure(first, m_catalogue.placements().close());
    if (m_scope == Scope::PhotosAndPlacements)
        return first;

    m_reopenPeople = m_catalogue.photosPeople().isOpen() || m_catalogue.people().isOpen();
    keepFirstFailure(first, m_catalogue.photosPeople().close());
    for (size_t i = 0; i < m_others.size(); ++i) {
        if (!m_others[i].close)
            continue;
        const Status status = m_others[i].close();
        keepFirstFailure(first, status);
        m_reopenOthers.push_back(i);
    }
    m_reopenPhotosSent = m_catalogue.photosSent().isOpen();
    keepFirstFailure(first, m_catalogue.photosSent().close());
    keepFirstFailure(first, m_catalogue.people().close());
    return first;
}

Status ClosedTables::reopen()
{
    m_pending = false;
    Status first;
    bool mainOpened = false;
    if (m_reopenMain) {
        const Status opened = m_catalogue.OpenMainTables();
        keepFirstFailure(first, opened);
        mainOpened = bool(opened);
    }
    if (m_reopenPeople)
        keepFirstFailure(first, m_catalogue.OpenPeopleTables());
    for (size_t i : m_reopenOthers)
        if (m_others[i].reopen)
            keepFirstFailure(first, m_others[i].reopen());
    if (m_reopenPhotosSent)
        keepFirstFailure(first, m_catalogue.OpenPhotosSentTable());
    // Last, so that whatever follows the current row finds every table open.
    if (mainOpened && m_currentPlacement)
        (void)m_catalogue.placements().goToKey(*m_currentPlacement);
    m_reopenMain = m_reopenPeople = m_reopenPhotosSent = false;
    m_currentPlacement.reset();
    m_reopenOthers.clear();
    return first;
}

} // namespace telvaris
