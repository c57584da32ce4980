#pragma once
// The security of the files that the setup program keeps beside the install folder (its lock and
// its journal): a DACL, protected from what the folder would pass on, that grants full access to
// the Administrators group and to SYSTEM and to nobody else. A user who may read
// "C:\Program Files" can then neither open nor hold such a file, so no one without
// administrator rights can keep a setup program waiting or block the journal's exclusive open.
//
// The descriptor is a constant in the self-relative form, written byte by byte from the
// structures that Windows documents; no function of advapi32 builds it. In the language of
// security descriptor strings it reads "D:P(A;;FA;;;BA)(A;;FA;;;SY)".
#include <windows.h>

// For CreateFileW: the handle is not inherited, and a file that the call creates gets the
// descriptor (CreateFileW ignores it when it opens a file that exists).
SECURITY_ATTRIBUTES* AdministratorsOnly();

// The descriptor's DACL, for SetSecurityInfo on a file that exists.
ACL* AdministratorsOnlyDacl();
