/*
 * Builds the text of a place for messages, leaving out a column of 0.
 */
#include "base/Error.h"

namespace morlan {

std::string Place::Text() const {
  std::string text(File);
  text.append(1, ':').append(std::to_string(Line));
  if (Column > 0) text.append(1, ':').append(std::to_string(Column));
  return text;
}

}  // namespace morlan
