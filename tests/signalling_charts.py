"""A chart that interrupts the backtest as it is drawn, wherever it is drawn, so that a test sees what an
interruption during the charts keeps. The chart named SIGNALLING_CHART sends SIGNAL to the command
(COMMAND_PID): drawn in the command's own process, it waits there for the signal's handler to raise;
drawn by a drawing process, it is drawn in full, as the charts in the making are then.

The drawing processes import this module by its name (tests/ is on the module path they start with)."""

import os
import time
from pathlib import Path

from backtest.outputs import charts

CHART, SIGNAL, COMMAND = "SIGNALLING_CHART", "SIGNAL", "COMMAND_PID"


class NetChart(charts.NetChart):
    def draw(self, path: Path) -> Path:
        if path.name == os.environ[CHART]:
            command = int(os.environ[COMMAND])
            os.kill(command, int(os.environ[SIGNAL]))
            if command == os.getpid():
                time.sleep(60)  # the signal's handler raises in here
        return super().draw(path)
