# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The hostile rows: the harness (harness, fixtures, system), what the
tables share (layouts) and the tables, one module per topic."""
