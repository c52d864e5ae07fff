/* No descriptor is a terminal here: every call fails with ENOTTY. */
#include <errno.h>
#include <termios.h>

int tcgetattr(int fd, struct termios* t) {
  (void)fd;
  (void)t;
  errno = ENOTTY;
  return -1;
}

int tcsetattr(int fd, int when, const struct termios* t) {
  (void)fd;
  (void)when;
  (void)t;
  errno = ENOTTY;
  return -1;
}

void cfmakeraw(struct termios* t) { (void)t; }
