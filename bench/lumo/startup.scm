; Nothing: the start-up of the interpreter, subtracted from the others.
