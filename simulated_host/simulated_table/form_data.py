"""The form data that the host's interface stores when the user submits its form: JSON in
"form_data.txt" in the folder "Kelmora_Roulette" of the per-user data folder (APPDATA)."""

import json
import os
from pathlib import Path

from .whole_file import write_text

FOLDER = "Kelmora_Roulette"
FILE = "form_data.txt"


def form_data_path(appdata: str | os.PathLike) -> Path:
    return Path(appdata) / FOLDER / FILE


def write_form_data(appdata: str | os.PathLike, even_bet: str, dozen_bet: str, wait: str | int = "",
                    **other_fields: object) -> Path:
    """Submit the form: the strategy's two sub-menus and the wait field (as the interface holds
    it, a string that may be empty), beside any other fields of the form.

    The file is replaced in one step, so a run that is polling it never reads half of it.
    """
    data = {**other_fields, "option_menu_zephrant_even_bet": even_bet, "option_menu_zephrant_dozen_bet": dozen_bet,
            "wait": wait}
    path = form_data_path(appdata)
    path.parent.mkdir(parents=True, exist_ok=True)
    return write_text(path, json.dumps(data), encoding="ascii")
