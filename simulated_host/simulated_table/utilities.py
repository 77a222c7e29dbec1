"""The host services that need no table: the progression's multipliers and the duration text."""

# The multipliers of the steps asked for so far, from step 0: 1, 1, 2, 3, 5, ...
MULTIPLIERS = [1, 1]


def fibonacci(step: int) -> int:
    """The multiplier of progression step `step`: 1, 1, 2, 3, 5, 8, ... from step 0."""
    if step.__class__ is not int:
        raise TypeError(f"a progression step is an integer, not {type(step).__name__}")
    if step < 0:
        raise ValueError(f"a progression step counts from 0 up, not {step}")
    while len(MULTIPLIERS) <= step:
        MULTIPLIERS.append(MULTIPLIERS[-1] + MULTIPLIERS[-2])
    return MULTIPLIERS[step]


def format_time(seconds: int) -> str:
    """A duration in whole seconds as hours, minutes and seconds: 3725 -> "1:02:05"."""
    if seconds.__class__ is not int:
        raise TypeError(f"a duration is a whole number of seconds, not {type(seconds).__name__}")
    if seconds < 0:
        raise ValueError(f"a duration cannot be negative: {seconds}")
    minutes, second = divmod(seconds, 60)
    hours, minute = divmod(minutes, 60)
    return f"{hours}:{minute:02d}:{second:02d}"
