#pragma once

#include <QString>

// The addresses of the product's web site and support mailbox, values of the build (the CMake cache
// variables VANTREL_WEBSITE_URL and VANTREL_SUPPORT_MAIL), and the pages reached from them.
namespace productlinks {

// The web site, without a trailing "/".
QString webSite();
QString supportMailbox();
// "mailto:" and the support mailbox.
QString feedbackAddress();
// The guides: the site's "/support/" page with "utm_source=vantrel".
QString guidesAddress();
// The end-user licence agreement: the site's "/src/eula.html".
QString eulaAddress();

} // namespace productlinks
