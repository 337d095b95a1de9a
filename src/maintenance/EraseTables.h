#pragma once
// The two erase buttons of the backup tab. The window asks first; the command line and
// the tests call them directly. User-interface thread only.

namespace telvaris {

class Catalogue;

// Button28 "ERASE ALL DATA FROM PHOTO DATABASE !!!": empties the placements, the photos
// sent, the people's photos and the photos, in this order, and stops at the first table
// that cannot be emptied; then rebuilds the search data. When all four were emptied the
// tables are saved and, only once that worked, the picture store is emptied: a failed
// save keeps the pictures the tables on disk still name. The people register is kept.
// True when all four were emptied and saved.
bool Button28Click(Catalogue& catalogue);

// Button29 "ERASE ALL DATA FROM PEOPLE DATABASE !!!": empties the people's photos and,
// only when that worked, the people register. The window then refills its search
// controls. True when both were emptied.
bool Button29Click(Catalogue& catalogue);

} // namespace telvaris
