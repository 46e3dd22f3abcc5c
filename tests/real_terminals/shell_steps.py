"""The steps handed to inside_terminal.sh, the shell inside a terminal or host, through the
pipe RUN/steps."""

import os

from x_display import wait_for


def hand_step(run_dir, name, where):
    """Hands the shell its next step once it listens for one."""
    def opened():
        try:
            return os.open(os.path.join(run_dir, "steps"), os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            return None
    fd = wait_for(opened, 10, f"{where}'s shell to take the step {name}")
    os.write(fd, (name + "\n").encode())
    os.close(fd)
