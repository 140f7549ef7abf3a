; A game's shape: data that stays alive (LIVE_MB megabytes of small vectors,
; counted at 48 bytes each: a pair and a two-slot vector) and one small
; vector made per step, kept a while in a ring of 64 and then dropped. With
; CHURN=1 the live data is one vector of as many small vectors instead, and
; each step's vector replaces one of them, so that the old data keeps
; changing and what it drops is old garbage. Each
; step is timed; prints the longest step, the 99th percentile and all the
; steps together in microseconds, then the length of the live list.
(import (scheme base) (scheme time) (scheme write) (scheme process-context))
(define live-mb (string->number (or (get-environment-variable "LIVE_MB") "10")))
(define steps (string->number (or (get-environment-variable "STEPS") "300000")))
(define churn (equal? (get-environment-variable "CHURN") "1"))
(define count (quotient (* live-mb 1048576) 48))
(define live
  (if churn
      (let ((v (make-vector count #f)))
        (do ((i 0 (+ i 1))) ((= i count) v) (vector-set! v i (vector i i))))
      (let loop ((i 0) (acc '()))
        (if (= i count) acc (loop (+ i 1) (cons (vector i i) acc))))))
(define ring (make-vector 64 #f))
(define buckets (make-vector 100001 0))  ; 1 microsecond each, the last: longer
(define (bucket us) (if (> us 100000) 100000 us))
(define start (current-jiffy))
(define longest
  (let loop ((i 0) (last (current-jiffy)) (longest 0))
    (if (= i steps)
        longest
        (begin
          (if churn
              (vector-set! live (modulo (* i 7919) count) (vector i i i))
              (vector-set! ring (modulo i 64) (vector i i i)))
          (let* ((now (current-jiffy)) (gap (- now last)))
            (vector-set! buckets (bucket gap) (+ 1 (vector-ref buckets (bucket gap))))
            (loop (+ i 1) now (max longest gap)))))))
(define p99
  (let loop ((us 0) (seen 0))
    (let ((seen (+ seen (vector-ref buckets us))))
      (if (>= (* seen 100) (* steps 99)) us (loop (+ us 1) seen)))))
(define total (- (current-jiffy) start))
(display longest) (display " ") (display p99) (display " ") (display total) (display " ") (display (if churn (vector-length live) (length live))) (newline)
