"""What one run of a terminal or host found: the checks that failed, those it is known not to
carry, and the processes it left, which the run ended."""


class Outcomes:
    def __init__(self, name, cannot):
        self.name = name
        # {check: reason} of the checks the terminal or host cannot carry.
        self.cannot_carry = cannot
        self.failures = []
        # The checks of cannot_carry that failed as expected (and keys not sent), each with
        # the reason and what was seen.
        self.cannot = []
        self.left = []

    def fail(self, check, message):
        if check in self.cannot_carry:
            self.cannot.append((check, f"{self.cannot_carry[check]} ({message})"))
        else:
            self.failures.append((check, message))

    def finished(self):
        """The failures, with the checks it is said not to carry that passed after all:
        the list is out of date then. Nothing is judged so after a failed start."""
        if not any(check == "start" for check, _ in self.failures):
            failed = {check for check, _ in self.cannot}
            self.failures += [(check, f"passed, but is listed as one {self.name} cannot carry "
                               f"({reason})") for check, reason in self.cannot_carry.items()
                              if check not in failed]
        return self.failures
