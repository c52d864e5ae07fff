/* The terminal calls libfyaml's diagnostics make, for a system without terminals. */
#pragma once

typedef unsigned int tcflag_t;
typedef unsigned char cc_t;

#define NCCS 32
struct termios {
  tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
  cc_t c_cc[NCCS];
};
#define ICANON 2
#define ECHO 8
#define TCSANOW 0
#define TCSAFLUSH 2
#define VTIME 5
#define VMIN 6

int tcgetattr(int fd, struct termios* t);
int tcsetattr(int fd, int when, const struct termios* t);
void cfmakeraw(struct termios* t);
