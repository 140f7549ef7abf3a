;; A library whose declarations are partly in another file beside it.
(define-library (lib shapes circle)
  (include-library-declarations "circle-exports.scm")
  (import (scheme base))
  (include "circle-body.scm"))
