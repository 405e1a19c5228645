@ECHO OFF
REM SPDX-FileCopyrightText: 2026 the ziri developers
REM SPDX-License-Identifier: MIT
REM A stand-in for the board: appends its arguments to BOARD.TXT.
ECHO [%1] [%2] [%3] [%4] >> BOARD.TXT
