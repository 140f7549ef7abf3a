;; A library importing another of the same program by its full name.
(define-library (lib shapes cube)
  (export volume)
  (import (scheme base) (lib shapes square))
  (begin
    (define (volume s) (* (area s) (car s)))))
