/*
 * Builds two message texts at program start, one of them joined from parts.
 */
#include "messages.h"

namespace {

const Text AuthorSite = "http://www.quillworks.example";
const Text SiteName = "quillworks.example";
const Text SiteMakers = "Ada & Milo.";
const Text ContactAddress = "hello@quillworks.example";

} // namespace

const Text CaptionMessageText = "Created by Quellmar";

// The parts must stay defined above, as globals in one file are initialised in order.
const Text MemoMessageText = "This marquee was created by Quellmar, of " + AuthorSite + "...."
    + SiteName + " is created by " + SiteMakers + " Email any questions to " + ContactAddress;
