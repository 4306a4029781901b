/*
 * Holds the single application-wide event object, created on its first use.
 */
#include "widgets/app_events.h"

namespace quelvane::ui {

AppEvents &AppEvents::instance()
{
    static AppEvents events;
    return events;
}

}  // namespace quelvane::ui
