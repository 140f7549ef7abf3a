(export circle-area)
