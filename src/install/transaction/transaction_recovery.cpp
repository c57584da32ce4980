// What the next run finds of an earlier one: its journal, read before anything else under the
// installation lock. A record that this program can act on is finished as it says (Finish); any
// other journal is never followed.
#include "install/transaction/transaction.h"

ErrorCode InstallTransaction::LoadJournal() { return journal_.Open(&found_); }

ErrorCode InstallTransaction::RemoveJournal() { return journal_.Remove(); }

ErrorCode InstallTransaction::SetAsideJournal() { return journal_.SetAside(&keptJournal_); }
