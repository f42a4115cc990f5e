// The databases of a fresh installation for tests, without paying for their
// creation and key derivation in every case.
//
// Every case runs in a process of its own, and a new installation costs two
// database creations and two key derivations per case; under AddressSanitizer
// SQLCipher's derivation alone takes about half a second a file. The build
// makes one first-run installation (make_test_home), keyed with a raw key
// instead of a password, so that opening skips the derivation; each case
// copies its Data folder and then runs the real first-run step, which finds
// everything there. Tests of the password setting or of the first-run step
// itself call db::CreateMissingDatabases directly.
#pragma once

namespace vimra::test {

// What db::CreateMissingDatabases gives the program folder (VIMRA_HOME), as
// the template made at build time; 1 when both databases exist after.
int CreateFreshDatabases();

}  // namespace vimra::test
