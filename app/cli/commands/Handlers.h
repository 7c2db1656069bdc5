#pragma once

#include "app/cli/Request.h"

// What runs each command of the table (CommandTable.cpp). Each judges its command line and reads
// the files it names before it opens the catalogue, and returns the exit status.
namespace korvane::cli {

int importFile(const Request& request);
int exportFile(const Request& request);
int search(const Request& request);
int clear(const Request& request);
int show(const Request& request);
int storePackage(const Request& request);
int listPackages(const Request& request);
int check(const Request& request);
int copy(const Request& request);

} // namespace korvane::cli
